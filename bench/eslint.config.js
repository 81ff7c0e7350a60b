// The benchmarks' scripts follow the end-to-end tests' lint rules.
export { default } from '../e2e/eslint.config.js';
