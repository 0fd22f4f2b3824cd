import type { ComponentChildren, JSX } from "preact";

export interface TabSpec<T extends string> {
  id: T;
  label: string;
  icon: () => JSX.Element;
}

/** The bottom tab bar of a view. */
export function BottomTabs<T extends string>(props: {
  tabs: readonly TabSpec<T>[];
  value: T;
  onChange(id: T): void;
  label: string;
}) {
  return (
    <nav class="bottom-tabs" aria-label={props.label}>
      {props.tabs.map((tab) => (
        <button
          type="button"
          key={tab.id}
          class={tab.id === props.value ? "tab active" : "tab"}
          aria-current={tab.id === props.value ? "page" : undefined}
          onClick={() => props.onChange(tab.id)}
        >
          {tab.icon()}
          <span>{tab.label}</span>
        </button>
      ))}
    </nav>
  );
}

export function Switch(props: {
  checked: boolean;
  label: string;
  onChange(checked: boolean): void;
  disabled?: boolean;
  title?: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={props.checked}
      aria-label={props.label}
      title={props.title}
      disabled={props.disabled}
      onClick={() => props.onChange(!props.checked)}
    >
      <span class="switch-knob" />
    </button>
  );
}

export function Chip(props: {
  active: boolean;
  onClick(): void;
  children: ComponentChildren;
  title?: string;
}) {
  return (
    <button
      type="button"
      class={props.active ? "chip active" : "chip"}
      aria-pressed={props.active}
      title={props.title}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

/** The scroll area of a subview. */
export function Scroll(props: { children: ComponentChildren; class?: string }) {
  return <div class={props.class ? `scroll ${props.class}` : "scroll"}>{props.children}</div>;
}
