// The people thanked in the About tab; content supplied with the build.
export interface CreditEntry {
  name: string;
  link?: string;
}

function fromEnv(value: unknown): CreditEntry[] {
  try {
    const list = JSON.parse(String(value ?? '[]')) as CreditEntry[];
    return Array.isArray(list) ? list.filter((e) => typeof e?.name === 'string') : [];
  } catch {
    return [];
  }
}

export const CREDITS = {
  superfans: fromEnv(import.meta.env.VITE_CREDITS_SUPERFANS),
  contributors: fromEnv(import.meta.env.VITE_CREDITS_CONTRIBUTORS),
  betaTesters: fromEnv(import.meta.env.VITE_CREDITS_BETA_TESTERS),
};

export const PUBLISHER = {
  name: String(import.meta.env.VITE_PUBLISHER_NAME ?? 'Tamblewick'),
  maker: String(import.meta.env.VITE_MAKER_NAME ?? 'Tamblewick'),
};
