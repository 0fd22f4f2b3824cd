import { setGeneratorSampleService } from "../generator/facade/sample-service";
import { setModelCheckpointBase } from "../generator/models/model-settings";
import { invoke } from "../host";
import { installDeploymentSettings } from "../host/deployment";
import { createStorage, initStorage, isStorageInitialized, MemoryStore } from "../storage";
import { setAmbientSampleServer } from "./ambient-catalog";

/** Installs the storage adapter over the web view's local storage. Later calls do nothing. */
export async function initDesktopShared(): Promise<void> {
  if (isStorageInitialized()) return;
  const store = typeof localStorage !== "undefined" ? localStorage : new MemoryStore();
  initStorage(createStorage(store));
  const settings = await installDeploymentSettings(invoke);
  setAmbientSampleServer(settings?.sampleServerUrl ?? "");
  setGeneratorSampleService(settings?.sampleServerUrl ?? "");
  setModelCheckpointBase(settings?.modelCheckpointUrl ?? "");
}
