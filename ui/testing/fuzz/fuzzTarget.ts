// The shape of a property fuzz target: a reader of outside bytes and the properties its output must keep.
export interface FuzzTarget {
  /** Short name used on the command line and in reports. */
  readonly name: string;
  /** Small valid inputs the mutator starts from. */
  seeds(): Uint8Array[];
  /** Runs the reader on one input; throws when a property fails, not when the reader cleanly refuses the input. */
  check(input: Uint8Array): void | Promise<void>;
}
