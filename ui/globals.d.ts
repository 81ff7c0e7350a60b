// Build-time values that Vite writes into the bundle (see vite.config.ts).

// The program's version, from the top-level CMakeLists.txt's project() line.
declare const __APP_VERSION__: string;
