import { useEffect, useMemo, useState } from "preact/hooks";
import { addCustomStation, MAX_CUSTOM_STATION_NAME } from "../../../stations/custom-stations";
import {
  STATION_NAME_PLACEHOLDER,
  STREAM_URL_HINT,
  STREAM_URL_PLACEHOLDER,
  streamAddressError,
  TESTING_STREAM,
} from "../../model/custom-stream";
import { createStreamTester, type StreamTestResult } from "../../model/stream-test";
import { useApp } from "../context";
import { CheckIcon, CloseIcon } from "../icons";

type TestState = { phase: "idle" } | { phase: "testing" } | ({ phase: "done" } & StreamTestResult);

export function CustomStreamForm(props: { onClose(): void }) {
  const app = useApp();
  const tester = useMemo(() => createStreamTester(app.createTestElement), [app]);
  const [name, setName] = useState("");
  const [address, setAddress] = useState("");
  const [test, setTest] = useState<TestState>({ phase: "idle" });
  const [saveError, setSaveError] = useState<string | null>(null);

  // Closing the view releases the test element too.
  useEffect(() => () => tester.release(), [tester]);

  const addressError = streamAddressError(address);
  const tested = test.phase === "done" && test.ok;
  const canTest = address.trim() !== "" && addressError === null && test.phase !== "testing";

  const close = () => {
    tester.release();
    props.onClose();
  };

  const runTest = () => {
    if (!canTest) return;
    setSaveError(null);
    setTest({ phase: "testing" });
    tester.start(address.trim(), (result) => setTest({ phase: "done", ...result }));
  };

  const save = async () => {
    if (!name.trim()) return;
    try {
      await addCustomStation(name, address);
      close();
    } catch (error) {
      setSaveError(error instanceof Error ? error.message : String(error));
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  };

  const onAddress = (value: string) => {
    setAddress(value);
    // A changed address has not been tested.
    if (test.phase !== "idle") {
      tester.release();
      setTest({ phase: "idle" });
    }
  };

  return (
    <form
      class="custom-form card"
      aria-label="Add Custom Stream"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        if (tested) void save();
        else runTest();
      }}
    >
      <div class="form-head">
        <h3>Add Custom Stream</h3>
        <button
          type="button"
          class="icon-button small"
          aria-label="Cancel"
          title="Cancel"
          onClick={close}
        >
          <CloseIcon size={13} />
        </button>
      </div>
      <input
        class="field"
        type="text"
        placeholder={STATION_NAME_PLACEHOLDER}
        aria-label={STATION_NAME_PLACEHOLDER}
        maxLength={MAX_CUSTOM_STATION_NAME}
        value={name}
        onInput={(e) => setName((e.target as HTMLInputElement).value)}
        onKeyDown={onKeyDown}
      />
      <input
        class={addressError ? "field invalid" : "field"}
        type="url"
        placeholder={STREAM_URL_PLACEHOLDER}
        aria-label="Stream URL"
        aria-invalid={addressError ? true : undefined}
        value={address}
        onInput={(e) => onAddress((e.target as HTMLInputElement).value)}
        onKeyDown={onKeyDown}
      />
      <p class={addressError ? "form-line error" : "form-line hint"}>
        {addressError ?? STREAM_URL_HINT}
      </p>
      {test.phase === "testing" && <p class="form-line status">{TESTING_STREAM}</p>}
      {test.phase === "done" && (
        <p class={test.ok ? "form-line success" : "form-line error"} role="status">
          {test.ok && <CheckIcon size={11} />}
          {test.message}
        </p>
      )}
      {saveError && (
        <p class="form-line error" role="alert">
          {saveError}
        </p>
      )}
      {tested ? (
        <button type="submit" class="button primary" disabled={!name.trim()}>
          Save Station
        </button>
      ) : (
        <button type="submit" class="button primary" disabled={!canTest}>
          Test Stream
        </button>
      )}
    </form>
  );
}
