/**
 * The deployment's remote sample service for generated music; "" (the default) keeps the
 * application's own library. Set at start-up, read when the generator is first made.
 */
let sampleService = "";

export function setGeneratorSampleService(url: string): void {
  sampleService = url.trim().replace(/\/+$/, "");
}

/** The base the facade hands the engine, or undefined for the engine's own default. */
export function generatorSampleBase(): string | undefined {
  return sampleService ? `${sampleService}/` : undefined;
}
