// Tone's own entry point opens an AudioContext the moment it is imported; these paths do not, so
// the generator's context is the one the engine makes. The banner would only clutter the logs.
import "./tone-quiet";

export * as Tone from "tone/build/esm/classes.js";
export { getContext, setContext } from "tone/build/esm/core/Global.js";
