import { appFileMediaUrl } from "../host/app-file-url";
import { type AmbientController, createAmbientController } from "./ambient-controller";

let instance: AmbientController | null = null;

/** The Message controller's one Ambient controller, over the page's media elements. */
export function ambientController(): AmbientController {
  instance ??= createAmbientController({
    createElement: () => new Audio(),
    localUrl: (path) => appFileMediaUrl(path),
    releaseUrl: (url) => URL.revokeObjectURL(url),
  });
  return instance;
}
