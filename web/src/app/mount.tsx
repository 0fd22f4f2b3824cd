import { render } from "preact";
import { Shell } from "./shell";
import "./shell.css";

export function mountApp(root: HTMLElement): void {
  render(<Shell />, root);
}
