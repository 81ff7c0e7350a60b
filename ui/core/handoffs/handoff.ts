// One typed hand-off between two tools: the tool that offers it sets its side once, from its
// registration function; the tools that take it read it when they need it. Nothing offered
// means the taker goes without (it shows no control for it), never a half-working one.
export interface Handoff<T> {
  /** What the hand-off carries, for messages and tests. */
  readonly name: string;
  /** Sets (or, with null, withdraws) the offering tool's side. */
  offer(value: T | null): void;
  /** The offered side, or null while no tool offers it. */
  offered(): T | null;
}

export function defineHandoff<T>(name: string): Handoff<T> {
  let current: T | null = null;
  return {
    name,
    offer: (value) => {
      current = value;
    },
    offered: () => current,
  };
}
