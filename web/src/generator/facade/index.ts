export * from "./facade";
export { pickAmbienceLayer, SIMPLE_AMBIENCE_DB } from "./simple-ambience";
export { MUTATIONS, type MutationType, pickMutation } from "./stream-controller";
