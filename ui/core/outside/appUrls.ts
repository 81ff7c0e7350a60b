// The product's web addresses. The three origins are settings (empty by default); with an
// empty origin every address built on it is empty, and whoever needs it does nothing.
import { getEndpoint } from './serviceEndpoints';
import { supportEmail } from '../help/supportAdvice';

export function joinOnOrigin(origin: string, path: string): string {
  if (!origin) return '';
  const base = new URL(origin);
  const joined = new URL(base.pathname.replace(/\/$/, '') + path, base.origin);
  if (joined.origin !== base.origin) {
    throw new Error('Product paths must resolve on the supplied origin.');
  }
  return joined.toString();
}

const studio = () => getEndpoint('studioOrigin');
const product = () => joinOnOrigin(studio(), '/tamblewick');
const onProduct = (path: string) => (product() ? product() + path : '');

export const APP_URLS = {
  marketing: {
    get studio() {
      return studio();
    },
    get product() {
      return product();
    },
    get docs() {
      return onProduct('/docs');
    },
    get changelog() {
      return onProduct('/changelog');
    },
  },
  legal: {
    get terms() {
      return joinOnOrigin(studio(), '/terms');
    },
    get privacy() {
      return joinOnOrigin(studio(), '/privacy');
    },
    get license() {
      return joinOnOrigin(studio(), '/license');
    },
    get legalInfo() {
      return joinOnOrigin(studio(), '/legal-info');
    },
    get accessibility() {
      return joinOnOrigin(studio(), '/accessibility');
    },
  },
  services: {
    get changelog() {
      return joinOnOrigin(getEndpoint('productOrigin'), '/changelog.json');
    },
    get updatesApi() {
      return joinOnOrigin(getEndpoint('downloadOrigin'), '/api/updates/tamblewick');
    },
  },
};

// Community and help links, also settings supplied with the build.
export const COMMUNITY_LINKS = {
  get videoTutorials() {
    return String(import.meta.env.VITE_VIDEO_TUTORIALS_URL ?? '');
  },
  get discordInvite() {
    return String(import.meta.env.VITE_DISCORD_INVITE_URL ?? '');
  },
  get supportEmail() {
    return supportEmail();
  },
};
