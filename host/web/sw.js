// The page offline: every file of the page is kept in a cache when the page
// is installed and each time it comes from the network. The network comes
// first (the server's validators make that cheap: what has not changed is
// not downloaded again), the cache when there is no network.
'use strict';

const kCache = 'vorn-page';
const kFiles = ['./', 'index.html', 'page.js', 'page.css', 'vorn.js', 'vorn.wasm', 'vorn.data',
                'manifest.webmanifest', 'vorn-128.png', 'vorn-256.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// The page's address without its query: the query is the show's options,
// the page the same for all.
function key(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  return url.href;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(key(request), response.clone());
      return response;
    } catch (offline) {
      const kept = await cache.match(key(request));
      if (kept) return kept;
      throw offline;
    }
  })());
});
