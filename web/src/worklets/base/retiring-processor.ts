/**
 * A processor its unit retires with a "retire" message once done with it (it left the path, or
 * took another response): returning false from `process` is the only way to stop the engine
 * calling a processor, connected or not, every quantum. Subclasses return false once `retired`
 * is set.
 */
export abstract class RetiringProcessor extends AudioWorkletProcessor {
  protected retired = false;

  constructor(options?: unknown) {
    super(options);
    this.port.onmessage = (event) => {
      if ((event.data as { type?: unknown } | null)?.type === "retire") this.retired = true;
    };
  }
}
