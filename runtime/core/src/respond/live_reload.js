// trove live: the script a live page carries, served by the responder as a file of
// its own, below the tree's mount prefix, so that a page whose policy allows scripts
// from 'self' runs it. It asks the responder for the version after the page's, then
// reloads the page or, where nothing but style sheets changed, loads those again in
// place, each new one beside the old until it has loaded, so the page never shows
// unstyled. It evaluates no text and writes no inline style.
(function () {
  var me = document.currentScript;
  if (!me) return;
  var version = me.getAttribute('data-version');
  var endpoint = new URL('live', me.src);
  // The path of the served root, which the tree's paths are below.
  var base = decodeURIComponent(new URL('..', me.src).pathname);

  function path(link) {
    return decodeURIComponent(new URL(link.href, location.href).pathname);
  }

  // The page's style sheets from this server, but the notice's own.
  function sheets() {
    return Array.prototype.filter.call(
      document.querySelectorAll('link[rel~="stylesheet"]'),
      function (link) {
        return !link.hasAttribute('data-trove-live') &&
          new URL(link.href, location.href).origin === location.origin;
      });
  }

  // Loads again the sheets of `paths` (paths in the tree), or every sheet where
  // none of the page's is one of them (an imported one changed).
  function swap(paths, next) {
    var all = sheets();
    var hit = all.filter(function (link) {
      var at = path(link);
      return paths.some(function (style) {
        return at === base + style || at + '.gz' === base + style || at + '.br' === base + style;
      });
    });
    (hit.length ? hit : all).forEach(function (link) {
      var fresh = link.cloneNode();
      var url = new URL(link.href, location.href);
      url.searchParams.set('trove-live', next);
      fresh.href = url.href;
      fresh.onload = fresh.onerror = function () { link.remove(); };
      link.after(fresh);
    });
  }

  function ask() {
    var asked = Date.now();
    var url = new URL(endpoint);
    url.searchParams.set('since', version);
    fetch(url.href, { cache: 'no-store' })
      .then(function (answer) {
        if (!answer.ok) throw answer.status;
        return answer.json();
      })
      .then(function (answer) {
        if (answer.reload) {
          location.reload();
          return;
        }
        if (answer.styles) swap(answer.styles, answer.version);
        var same = answer.version === version;
        version = answer.version;
        // An answer that came back at once with no change (a server that does
        // not hold the request) is asked again after a pause.
        setTimeout(ask, same && Date.now() - asked < 1000 ? 1000 : 0);
      })
      .catch(function () { setTimeout(ask, 1000); });
  }

  ask();
})();
