// Identifiers of one Live Set document: pointee ids from 16384 and per-list counters.

export const FIRST_POINTEE_ID = 16384;

export interface AlsCounter {
  next(): number;
}

export class AlsIdAllocator {
  private nextPointee = FIRST_POINTEE_ID;

  pointee(): number {
    return this.nextPointee++;
  }

  /** A fresh counter from 0, for the members of one list. */
  scope(): AlsCounter {
    let value = 0;
    return { next: () => value++ };
  }

  nextPointeeId(): number {
    return this.nextPointee;
  }
}
