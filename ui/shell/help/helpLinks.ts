// The guide's documentation and video links: only those the build has an address for.
import { APP_URLS, COMMUNITY_LINKS } from '../updates/appUrls';

export const helpLinkAddresses = () => ({
  docs: APP_URLS.marketing.docs,
  videos: COMMUNITY_LINKS.videoTutorials,
});

export const hasHelpLinks = () => {
  const { docs, videos } = helpLinkAddresses();
  return !!docs || !!videos;
};
