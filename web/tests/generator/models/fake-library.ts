import type {
  DrumModel,
  MelodyModel,
  ModelLibrary,
} from "../../../src/generator/models/model-library";
import type { QuantizedSequence } from "../../../src/generator/models/note-sequence";

export interface FakeLibraryPlan {
  melody?: QuantizedSequence | "throw" | "hang";
  drums?: QuantizedSequence[] | "throw" | "hang";
  /** How loading goes, for both models. */
  load?: "ok" | "throw" | "hang";
}

/** A model module that answers what the plan says, and records what it was asked. */
export function fakeLibrary(plan: FakeLibraryPlan) {
  const asked = {
    urls: [] as string[],
    continueSequence: [] as unknown[][],
    sample: [] as unknown[][],
  };
  const never = new Promise<never>(() => {});
  const initialize = async () => {
    if (plan.load === "throw") throw new Error("checkpoint unreachable");
    if (plan.load === "hang") await never;
  };
  const library: ModelLibrary = {
    async melodyModel(url): Promise<MelodyModel> {
      asked.urls.push(url);
      return {
        initialize,
        async continueSequence(...args) {
          asked.continueSequence.push(args);
          if (plan.melody === "throw") throw new Error("melody failed");
          if (plan.melody === "hang") return never;
          return plan.melody ?? { notes: [] };
        },
      };
    },
    async drumModel(url): Promise<DrumModel> {
      asked.urls.push(url);
      return {
        initialize,
        async sample(...args) {
          asked.sample.push(args);
          if (plan.drums === "throw") throw new Error("drums failed");
          if (plan.drums === "hang") return never;
          return plan.drums ?? [];
        },
      };
    },
  };
  return { library, asked };
}
