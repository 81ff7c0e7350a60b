export const PRODUCT_NAME = 'Tamblewick';
// The UI build's own version, written in by the build; the host application's version is
// read through the host. Scripts that load the sources without Vite get "unknown".
export const APP_VERSION: string =
  typeof __APP_VERSION__ === 'string' ? __APP_VERSION__ : 'unknown';
