import { invoke } from '../../host';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

// The system save dialog: the chosen path, or null when dismissed.
export function saveDialog(defaultPath: string, filters: DialogFilter[]): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { defaultPath, filters });
}
