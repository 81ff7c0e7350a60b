// Where the firmware check looks. The maker's site address is a setting: the build's maker
// origin (empty by default, and then no check is made), replaced by the text stored under
// FIRMWARE_SITE_KEY when one is set.
import { getEndpoint } from '../../core/outside/serviceEndpoints';
import { DEVICE_MODEL_SPECS, type FirmwareDeviceType } from '../models/deviceModels';

export const FIRMWARE_SITE_KEY = 'tamblewick_firmware_site';
export const PRODUCT_PAGE_URL = 'https://tamblewick.app';
export const NATIVE_HOST_NAME = 'TamblewickHost';

export type { FirmwareDeviceType } from '../models/deviceModels';

export function firmwareSite(): string {
  try {
    const stored = localStorage.getItem(FIRMWARE_SITE_KEY)?.trim();
    if (stored && /^https?:\/\//i.test(stored)) return stored.replace(/\/+$/, '');
  } catch {
    // no storage: the build's origin stands
  }
  return getEndpoint('studioOrigin').replace(/\/+$/, '');
}

/** Whether this build (or a stored setting) names a site to check firmware against. */
export const isFirmwareCheckSetUp = () => firmwareSite() !== '';

export function firmwarePageUrls(site = firmwareSite()): Record<FirmwareDeviceType, string> {
  return Object.fromEntries(
    DEVICE_MODEL_SPECS.map((s) => [s.firmwareType, `${site}/downloads/${s.firmwareType}`]),
  ) as Record<FirmwareDeviceType, string>;
}

export function firmwareUpdateToolUrl(site = firmwareSite()): string {
  return `${site}/apps/update`;
}
