// Platform flags, computed once when the UI module loads.
import { isDesktopHost } from '../../host';

export type UserAgentOs = 'windows' | 'macos' | 'linux' | 'unknown';

interface PlatformEnvironment {
  platformName: string | null;
  userAgent: string;
  maxTouchPoints: number;
  screenShortSide: number;
}

export interface PlatformFlags {
  isWindows: boolean;
  isIOS: boolean;
  isAndroid: boolean;
  isMobile: boolean;
  isPhone: boolean;
  isTablet: boolean;
  isDesktop: boolean;
}

export function detectUserAgentOs(
  userAgent = typeof navigator === 'undefined' ? null : navigator.userAgent,
): UserAgentOs {
  if (userAgent === null) return 'unknown';
  if (/Windows/i.test(userAgent)) return 'windows';
  if (/Mac OS X|Macintosh|Mac_PowerPC/i.test(userAgent)) return 'macos';
  if (/Linux|X11|CrOS/i.test(userAgent)) return 'linux';
  return 'unknown';
}

export const detectHostOs = (): UserAgentOs => detectUserAgentOs();

export function computePlatformFlags(env: PlatformEnvironment): PlatformFlags {
  const ua = env.userAgent;
  const p = env.platformName;
  const iPadOrMacTouch = /iPad/.test(ua) || (/Macintosh/.test(ua) && env.maxTouchPoints > 1);
  const iPhoneOrPod = /iPhone|iPod/.test(ua);
  const isWindows = p ? p === 'windows' : /Windows/.test(ua);
  const isIOS = p ? p === 'ios' : iPhoneOrPod || iPadOrMacTouch;
  const isAndroid = p ? p === 'android' : /Android/.test(ua);
  const isMobile = isIOS || isAndroid;
  const smallScreen = env.screenShortSide < 768;
  const isPhone =
    isMobile && (iPhoneOrPod || ((isAndroid || (isIOS && !iPadOrMacTouch)) && smallScreen));
  return {
    isWindows,
    isIOS,
    isAndroid,
    isMobile,
    isPhone,
    isTablet: isMobile && !isPhone,
    isDesktop: !isMobile,
  };
}

function readEnvironment(): PlatformEnvironment {
  const nav = typeof navigator === 'undefined' ? null : navigator;
  const scr = typeof screen === 'undefined' ? null : screen;
  // The host announces its platform name beside its bridge marker when it knows it.
  const announced =
    typeof window === 'undefined'
      ? undefined
      : (window as { __TAMBLEWICK_PLATFORM__?: string }).__TAMBLEWICK_PLATFORM__;
  return {
    platformName: announced ?? null,
    userAgent: nav?.userAgent ?? '',
    maxTouchPoints: nav?.maxTouchPoints ?? 0,
    screenShortSide: scr ? Math.min(scr.width, scr.height) : 1024,
  };
}

const flags = computePlatformFlags(readEnvironment());

export const isWindows = flags.isWindows;
export const isIOS = flags.isIOS;
export const isMobile = flags.isMobile;
export const isMobilePlatform = flags.isMobile;
export const isPhone = flags.isPhone;

export function isNativeHost(): boolean {
  return isDesktopHost();
}
