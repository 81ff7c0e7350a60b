import { REPLY_SESSION2_XOR, SESSION1, SESSION2 } from './constants';

export interface SysexHeader {
  session1: number;
  session2: number;
  messageCounter: number;
}

/** The 7-bit request counter of one transport and the rule that pairs a reply with the last frame. */
export class SysexSession {
  readonly session1 = SESSION1;
  readonly session2 = SESSION2;
  messageCounter = 0;

  getHeaderBytes(): SysexHeader {
    const header = {
      session1: this.session1,
      session2: this.session2,
      messageCounter: this.messageCounter,
    };
    this.messageCounter = (this.messageCounter + 1) & 0x7f;
    return header;
  }

  matchesResponse(
    session1: number,
    session2: number,
    counter: number,
    session2Override?: number,
  ): boolean {
    const expected = (session2Override ?? this.session2) ^ REPLY_SESSION2_XOR;
    return (
      session1 === this.session1 &&
      session2 === expected &&
      counter === ((this.messageCounter - 1) & 0x7f)
    );
  }

  reset(): void {
    this.messageCounter = 0;
  }
}
