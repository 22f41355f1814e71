// Checks that every asset the page depends on arrived and was applied, and writes the
// outcome into #status, where a person or a headless browser can read it.
"use strict";

async function fontLoaded(family) {
  const faces = await document.fonts.load(`16px "${family}"`, "\u25C6");
  return faces.some((face) => face.family.replace(/"/g, "") === family && face.status === "loaded");
}

async function checkSite() {
  const logo = document.getElementById("logo");
  const checks = {
    css: getComputedStyle(document.documentElement).getPropertyValue("--site-css").trim() === "loaded",
    script: true,
    image: logo.complete && logo.naturalWidth === 16 && logo.naturalHeight === 16,
    font: await fontLoaded("TroveMark").catch(() => false),
  };
  const failed = Object.keys(checks).filter((name) => !checks[name]);
  const status = document.getElementById("status");
  status.dataset.result = failed.length === 0 ? "pass" : "fail";
  status.textContent = Object.keys(checks)
    .map((name) => `${name}=${checks[name] ? "ok" : "missing"}`)
    .join(" ");
}

if (document.readyState === "complete") {
  checkSite();
} else {
  window.addEventListener("load", checkSite);
}
