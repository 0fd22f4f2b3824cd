// Passes audio through and, when enabled, posts it in interleaved stereo blocks.

const TAP_BATCH = 2048;

class OutputTapProcessor extends AudioWorkletProcessor {
  private enabled = false;
  private readonly left = new Float32Array(TAP_BATCH);
  private readonly right = new Float32Array(TAP_BATCH);
  private queued = 0;

  constructor(options?: unknown) {
    super(options);
    this.port.onmessage = (event) => this.receive(event.data);
  }

  private receive(data: unknown): void {
    if (typeof data !== "object" || data === null) return;
    const message = data as { type?: unknown; enabled?: unknown };
    if (message.type === "set-enabled") {
      this.enabled = Boolean(message.enabled);
      if (!this.enabled) this.queued = 0;
      // Lets an offline render wait for the switch: it is seen only when the render yields.
      this.port.postMessage({ type: "enabled", enabled: this.enabled });
    } else if (message.type === "reset") {
      this.queued = 0;
    }
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    const output = outputs[0];
    if (!output || output.length === 0) return true;
    const input = inputs[0];
    if (!input || input.length === 0) {
      for (let c = 0; c < output.length; c++) (output[c] as Float32Array).fill(0);
      return true;
    }
    const inL = input[0] as Float32Array;
    const inR = input[1] ?? inL;
    for (let c = 0; c < output.length; c++) {
      (output[c] as Float32Array).set(input[c] ?? inL);
    }
    if (!this.enabled) return true;

    const left = this.left;
    const right = this.right;
    let queued = this.queued;
    for (let i = 0; i < inL.length; i++) {
      left[queued] = inL[i] as number;
      right[queued] = inR[i] as number;
      queued++;
      if (queued === TAP_BATCH) {
        this.post();
        queued = 0;
      }
    }
    this.queued = queued;
    return true;
  }

  private post(): void {
    const samples = new Float32Array(2 * TAP_BATCH);
    for (let i = 0; i < TAP_BATCH; i++) {
      samples[2 * i] = this.left[i] as number;
      samples[2 * i + 1] = this.right[i] as number;
    }
    this.port.postMessage({ type: "samples", samples }, [samples.buffer]);
  }
}

registerProcessor("output-tap-processor", OutputTapProcessor);

export {};
