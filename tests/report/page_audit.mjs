// SPDX-License-Identifier: GPL-3.0-or-later
// One headless Chromium for many pages: the Lernstand's browser checks start
// it once and hand it a list of steps instead of starting it for every page.
// It talks to the browser over the DevTools pipe (file descriptors 3 and 4),
// so it needs nothing but Node.js and, for the audits, axe-core.
//
// Usage: node page_audit.mjs JOBS.json RESULTS.json
//
// JOBS.json:
//   { "browser": "/usr/bin/chromium", "profile": "FOLDER", "log": "FILE",
//     "axe": "axe.min.js" (needed only by "axe" steps),
//     "pages": [ { "name": "...", "url": "file:///...",
//                  "width": 1280, "height": 900,
//                  "steps": [ STEP, ... ] }, ... ] }
// STEP is one of
//   { "axe": ["wcag2a", "wcag2aa", ...] }        axe-core on the page, by tags
//   { "evaluate": "EXPRESSION", "as": "KEY" }    a value the page computes
//   { "pdf": "FILE" }                            printed as the page asks (@page)
//   { "screenshot": "FILE", "full": true }       PNG of the viewport, or whole
//   { "width": 412, "height": 900 }              another window size
// RESULTS.json: { "PAGE NAME": { "axe": {violations, passes, incomplete},
//                                "KEY": value, ... }, ... }
// A page that cannot be loaded or a step that fails is reported under
// "error" for that page; the others go on. Exit status 0 when every page
// ran, 1 otherwise, 2 for wrong arguments.
import { spawn } from "node:child_process";
import fs from "node:fs";

const [jobsFile, resultsFile] = process.argv.slice(2);
if (!jobsFile || !resultsFile) {
  process.stderr.write("usage: node page_audit.mjs JOBS.json RESULTS.json\n");
  process.exit(2);
}
const jobs = JSON.parse(fs.readFileSync(jobsFile, "utf8"));
const STEP_SECONDS = 120;

const log = fs.openSync(jobs.log || "/dev/null", "a");
const browser = spawn(
  jobs.browser,
  [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-features=NetworkTimeServiceQuerying",
    "--hide-scrollbars",
    "--remote-debugging-pipe",
    `--user-data-dir=${jobs.profile}`,
    "about:blank",
  ],
  { stdio: ["ignore", log, log, "pipe", "pipe"] },
);
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];

let nextId = 1;
const waiting = new Map();
const listeners = [];
let pending = Buffer.alloc(0);
fromBrowser.on("data", (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  let end;
  while ((end = pending.indexOf(0)) >= 0) {
    const message = JSON.parse(pending.subarray(0, end).toString("utf8"));
    pending = pending.subarray(end + 1);
    if (message.id !== undefined && waiting.has(message.id)) {
      const { resolve, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(`${message.error.message} ${message.error.data || ""}`));
      else resolve(message.result);
    } else if (message.method) {
      for (const listener of [...listeners]) listener(message);
    }
  }
});
browser.on("exit", (code, signal) => {
  for (const { reject } of waiting.values()) reject(new Error(`the browser ended (${code ?? signal})`));
  waiting.clear();
});

function withDeadline(promise, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${STEP_SECONDS} s`)), STEP_SECONDS * 1000);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  const message = { id, method, params };
  if (sessionId) message.sessionId = sessionId;
  const answer = new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
  toBrowser.write(JSON.stringify(message) + "\0");
  return withDeadline(answer, method);
}

function nextEvent(method, sessionId) {
  return withDeadline(
    new Promise((resolve) => {
      const listener = (message) => {
        if (message.method === method && message.sessionId === sessionId) {
          listeners.splice(listeners.indexOf(listener), 1);
          resolve(message.params);
        }
      };
      listeners.push(listener);
    }),
    method,
  );
}

async function evaluate(session, expression) {
  const result = await send(
    "Runtime.evaluate",
    { expression, awaitPromise: true, returnByValue: true },
    session,
  );
  if (result.exceptionDetails) {
    const details = result.exceptionDetails;
    throw new Error(`${details.text} ${details.exception ? details.exception.description : ""}`);
  }
  return result.result.value;
}

async function resize(session, width, height) {
  await send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false }, session);
}

async function runPage(page, axeSource) {
  const result = {};
  const started = Date.now();
  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  try {
    await send("Page.enable", {}, sessionId);
    await resize(sessionId, page.width || 1280, page.height || 900);
    const loaded = nextEvent("Page.loadEventFired", sessionId);
    const navigation = await send("Page.navigate", { url: page.url }, sessionId);
    if (navigation.errorText) throw new Error(`${page.url}: ${navigation.errorText}`);
    await loaded;
    result.seconds = { load: (Date.now() - started) / 1000 };
    for (const step of page.steps || []) {
      const stepStarted = Date.now();
      const stepName = Object.keys(step)[0];
      if (step.axe) {
        await evaluate(sessionId, axeSource);
        const options = JSON.stringify({ runOnly: { type: "tag", values: step.axe }, resultTypes: ["violations"] });
        result.axe = await evaluate(
          sessionId,
          `axe.run(document, ${options}).then((r) => ({
             violations: r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
               nodes: v.nodes.map((n) => ({ target: n.target.join(" "), html: n.html.slice(0, 200),
                 summary: n.failureSummary })) })),
             passes: r.passes.length, incomplete: r.incomplete.length }))`,
        );
      } else if (step.evaluate) {
        result[step.as || "value"] = await evaluate(sessionId, step.evaluate);
      } else if (step.pdf) {
        const { data } = await send(
          "Page.printToPDF",
          { printBackground: true, preferCSSPageSize: true, displayHeaderFooter: false },
          sessionId,
        );
        fs.writeFileSync(step.pdf, Buffer.from(data, "base64"));
      } else if (step.screenshot) {
        let clip;
        if (step.full) {
          const size = await evaluate(
            sessionId,
            "({ width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight })",
          );
          clip = { x: 0, y: 0, width: size.width, height: Math.min(size.height, 16000), scale: 1 };
        }
        const { data } = await send(
          "Page.captureScreenshot",
          { format: "png", captureBeyondViewport: Boolean(step.full), ...(clip ? { clip } : {}) },
          sessionId,
        );
        fs.writeFileSync(step.screenshot, Buffer.from(data, "base64"));
      } else if (step.width) {
        await resize(sessionId, step.width, step.height || 900);
      }
      result.seconds[stepName] = (result.seconds[stepName] || 0) + (Date.now() - stepStarted) / 1000;
    }
  } finally {
    await send("Target.closeTarget", { targetId }).catch(() => {});
  }
  return result;
}

const results = {};
let failed = false;
try {
  const axeSource = jobs.axe ? fs.readFileSync(jobs.axe, "utf8") : "";
  for (const page of jobs.pages) {
    try {
      results[page.name] = await runPage(page, axeSource);
    } catch (error) {
      results[page.name] = { error: String(error.message || error) };
      failed = true;
    }
  }
} catch (error) {
  process.stderr.write(`${error.message || error}\n`);
  failed = true;
}
fs.writeFileSync(resultsFile, JSON.stringify(results, null, 1));
await send("Browser.close").catch(() => {});
browser.kill("SIGKILL");
process.exit(failed ? 1 : 0);
