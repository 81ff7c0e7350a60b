import { invoke } from './bridge';
import { serviceCommand } from './contract';

// Native dialogs. Picked paths may be read and written for the rest of the run.

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  directory?: boolean;
}

export function openDialog(
  options: OpenDialogOptions & { multiple: true },
): Promise<string[] | null>;
export function openDialog(
  options?: OpenDialogOptions & { multiple?: false },
): Promise<string | null>;
export function openDialog(options: OpenDialogOptions & { multiple?: boolean } = {}) {
  return invoke<string | string[] | null>(serviceCommand('dialog', 'open'), { ...options });
}

export const saveDialog = (
  options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {},
) => invoke<string | null>(serviceCommand('dialog', 'save'), { ...options });
