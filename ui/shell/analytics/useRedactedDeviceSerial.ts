import { useEffect } from 'react';
import { shellIntegrations } from '../../core/registry';
import { registerRedactedValue } from './redact';

const noDevice = () => null;

// Every device serial seen in this run is kept out of error reports.
export function useRedactedDeviceSerial(): void {
  const useDevice = shellIntegrations.useConnectedDevice ?? noDevice;
  const serial = useDevice()?.serial ?? null;
  useEffect(() => registerRedactedValue(serial), [serial]);
}
