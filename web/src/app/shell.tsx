import { useEffect, useState } from "preact/hooks";
import { invoke } from "../host";

/** Placeholder panel until the main window's views land. */
export function Shell() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    invoke<string>("plugin:app|version").then(setVersion, () => setVersion(null));
  }, []);
  return (
    <main class="shell" data-testid="shell">
      <h1>Hushwave</h1>
      <p>Lo-fi radio and audio effects</p>
      {version && <p class="shell-version">v{version}</p>}
    </main>
  );
}
