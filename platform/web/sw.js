// The site's service worker: on the first visit it keeps every file of the
// site in a cache of this build's own, and from then on serves the site
// from there, with the network or without. Every navigation to the page,
// whatever its query (?trace), gets the kept page.
//
// FILES holds each file's SHA-256 and size as the build wrote them
// (tools/stamp-web.sh writes VERSION and FILES): a copy is kept only when it
// is that file, and a kept copy that is not (cut by a failed transfer,
// damaged on the disk) is fetched again, so that a bad copy mends itself
// without a new deploy. An install that cannot get every file whole fails,
// and the next visit tries again; until then the page comes from the
// network.
//
// A new build (this file changes with every build) fills a cache of its
// own, takes over at once and deletes the older caches of its own scope:
// builds at /a/ and /b/ of one origin keep a cache each.
'use strict';
const VERSION = 'dev';
const FILES = { './': null };
const PREFIX = 'blueknight-';
const SCOPE = self.registration.scope;
const CACHE = PREFIX + VERSION + ' ' + SCOPE;

async function sha256(body) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Whether `body` is the build's own file `name` (unchecked where the build
// stamped nothing, as in a development copy).
async function isBuilds(name, body) {
  const want = FILES[name];
  return !want || (body.byteLength === want[1] && (await sha256(body)) === want[0]);
}

// The build's file `name` from the server, or null where the server does not
// give it whole: first through the HTTP cache once the server confirms its
// copy, then past every cache.
async function fetchWhole(name) {
  for (const mode of ['no-cache', 'reload']) {
    try {
      const res = await fetch(new Request(name, { cache: mode }));
      if (!res.ok) continue;
      const body = await res.arrayBuffer();
      if (await isBuilds(name, body))
        return new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers });
    } catch (e) {
      // offline, or the transfer broke off: the next mode, then null
    }
  }
  return null;
}

// The kept copy of `name` when it is the build's file, else null (and a bad
// copy is dropped).
async function keptWhole(cache, name) {
  const kept = await cache.match(name);
  if (!kept) return null;
  const body = await kept.arrayBuffer();
  if (await isBuilds(name, body))
    return new Response(body, { status: kept.status, statusText: kept.statusText, headers: kept.headers });
  await cache.delete(name);
  return null;
}

self.addEventListener('install', (e) => {
  e.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const missing = [];
    for (const name of Object.keys(FILES)) {
      if (await keptWhole(cache, name)) continue;
      const res = await fetchWhole(name);
      if (res) await cache.put(name, res);
      else missing.push(name);
    }
    // What was whole stays kept for the next try.
    if (missing.length) throw new Error('the server did not give these files whole: ' + missing.join(', '));
    await self.skipWaiting();
  })());
});

// Whether the cache `name` is an older build's of this scope: by its name,
// or, for a name without a scope, by the scope's page inside it.
async function olderOfOurs(name) {
  if (!name.startsWith(PREFIX) || name === CACHE) return false;
  if (name.includes(' ')) return name.endsWith(' ' + SCOPE);
  return !!(await (await caches.open(name)).match(SCOPE));
}

self.addEventListener('activate', (e) => {
  e.waitUntil((async () => {
    for (const name of await caches.keys())
      if (await olderOfOurs(name)) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The name in FILES of a request's URL, or null.
function fileOf(req) {
  if (req.mode === 'navigate') return './';
  const url = new URL(req.url);
  url.search = '';
  url.hash = '';
  if (!url.href.startsWith(SCOPE)) return null;
  const name = url.href.slice(SCOPE.length) || './';
  return name in FILES ? name : null;
}

self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== location.origin) return;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const name = fileOf(req);
    if (name === null) return (await cache.match(req, { ignoreSearch: true })) || fetch(req);
    const kept = await keptWhole(cache, name);
    if (kept) return kept;
    // Not kept, or kept damaged: the server's copy, kept when it is whole.
    const res = await fetchWhole(name);
    if (!res) return fetch(req);
    await cache.put(name, res.clone());
    return res;
  })());
});
