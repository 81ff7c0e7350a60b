// Test support for other tools: the loopback stand-in for the sharing service.
export { StandInService, type PublishedRecord } from '../network/testing/standInService';
