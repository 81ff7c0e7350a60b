import { invoke } from './bridge';
import { serviceCommand } from './contract';

// The operating system's credential store, for the few secrets the host lets the page keep
// there. A read of an absent entry answers null.

export const credentialRead = (key: string) =>
  invoke<string | null>(serviceCommand('credentials', 'read'), { key });
export const credentialWrite = (key: string, secret: string) =>
  invoke<null>(serviceCommand('credentials', 'write'), { key, secret });
export const credentialDelete = (key: string) =>
  invoke<null>(serviceCommand('credentials', 'delete'), { key });
