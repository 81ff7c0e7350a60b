// Archive members that claim one slot (a sound slot, a project): counted per slot while the
// listing is walked, keeping only the first few names, so an archive with thousands of files
// for one slot costs one small record per slot and a text of a few lines.

/** Names kept per slot, and contested slots named, in a description. */
export const NAMED_CLAIMS = 3;

interface Claim {
  names: string[];
  count: number;
}

const count = (n: number) => n.toLocaleString('en-US');

export class MemberClaims {
  private readonly claims = new Map<string, Claim>();
  private contestedCount = 0;

  /** Records that member `name` claims `slot` (a text such as "slot 5" or "project P01"). */
  add(slot: string, name: string): void {
    const claim = this.claims.get(slot);
    if (!claim) {
      this.claims.set(slot, { names: [name], count: 1 });
      return;
    }
    if (claim.count === 1) this.contestedCount++;
    claim.count++;
    if (claim.names.length < NAMED_CLAIMS) claim.names.push(name);
  }

  /** How many slots more than one member claims. */
  get contested(): number {
    return this.contestedCount;
  }

  /**
   * `slot 5 ("a", "b", "c" and 4,997 more); slot 7 ("d", "e")` and, past the first few slots,
   * "and <n> more slots"; null when no slot is claimed twice.
   */
  describe(): string | null {
    if (this.contestedCount === 0) return null;
    const parts: string[] = [];
    for (const [slot, claim] of this.claims) {
      if (claim.count < 2) continue;
      if (parts.length === NAMED_CLAIMS) break;
      const names = claim.names.map((name) => `"${name}"`).join(', ');
      const rest = claim.count - claim.names.length;
      parts.push(`${slot} (${names}${rest > 0 ? ` and ${count(rest)} more` : ''})`);
    }
    const unnamed = this.contestedCount - parts.length;
    const tail =
      unnamed > 0 ? `; and ${count(unnamed)} more ${unnamed === 1 ? 'slot' : 'slots'}` : '';
    return parts.join('; ') + tail;
  }
}
