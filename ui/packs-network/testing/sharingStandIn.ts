// Test support for other tools: the loopback stand-in for the sharing service.
export { StandInService } from '../network/testing/standInService';
