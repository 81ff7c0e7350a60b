// The contract with the native side: commands by name with a JSON object of
// arguments, answered by a JSON result or one error text; named events with payloads.

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

export interface HostBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent) => void): UnlistenFn;
}
