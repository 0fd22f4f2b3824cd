import type { FunctionComponent } from "preact";
import { useEffect, useState } from "preact/hooks";
import { logFailure } from "../../../log/log-failure";

let loaded: FunctionComponent | null = null;

/** The Gen mode, its code fetched when the mode first opens: the start-up path stays lean. */
export function GenMode() {
  const [View, setView] = useState<FunctionComponent | null>(() => loaded);
  useEffect(() => {
    if (View) return;
    let alive = true;
    import("./GenView")
      .then((module) => {
        loaded = module.GenView;
        if (alive) setView(() => module.GenView);
      })
      .catch(logFailure("[generator]", "loading the Gen view"));
    return () => {
      alive = false;
    };
  }, [View]);
  return View ? <View /> : <div class="mode-view gen-view" aria-busy="true" />;
}
