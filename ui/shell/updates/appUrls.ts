// The product's web addresses live in the foundation, where tools can read them too.
export { APP_URLS, COMMUNITY_LINKS } from '../../core/outside/appUrls';
