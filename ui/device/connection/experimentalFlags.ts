export const SYSEX_EXPERIMENTAL_FLAGS = { projectSwitch: false, groupDump: false };

export type SysexExperiment = keyof typeof SYSEX_EXPERIMENTAL_FLAGS;

export function isSysexExperimentEnabled(name: SysexExperiment): boolean {
  return SYSEX_EXPERIMENTAL_FLAGS[name] === true;
}
