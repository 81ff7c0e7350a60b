import { invoke } from '../../host';

// The host's operating-system information.
export function hostPlatform(): Promise<string> {
  return invoke<string>('plugin:os|platform');
}

export function hostOsType(): Promise<string> {
  return invoke<string>('plugin:os|os_type');
}
