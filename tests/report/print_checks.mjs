// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a printed Lernstand page (a PDF) against what the browser measured
// of the same page (page_measure.js, run by page_audit.mjs):
//   - every child on exactly one page of its own, in order, after the class
//     part (or the one child's title page) of at most FRONT pages;
//   - no heading (h1, h2, h3) is the last line of a page;
//   - no legend is split: its heading and its last entry on one page.
// pdftotext (poppler-utils) reads the PDF with each line's place on its page.
//
// Usage: node print_checks.mjs PDF MEASURED.json FRONT
// Prints one line per finding and "pages: N (front F)"; exit status 1 when
// something was found, 0 otherwise.
import { execFileSync } from "node:child_process";
import fs from "node:fs";

const [pdf, measuredFile, frontText] = process.argv.slice(2);
const measured = JSON.parse(fs.readFileSync(measuredFile, "utf8"));
const front = Number(frontText);

const entity = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };
const unescape = (text) =>
  text.replace(/&(#\d+|[a-z]+);/g, (all, name) =>
    name[0] === "#" ? String.fromCodePoint(Number(name.slice(1))) : entity[name] ?? all);
const clean = (text) => text.replace(/\s+/g, " ").trim();
// A text as the browser wrote it and as pdftotext reads it back compare
// equal in this form: without blanks, the marks of direction pdftotext puts
// around right-to-left runs, vowel signs (put before their letter when read
// back), and alef and lam, whose ligature comes back with the two letters
// the other way round.
const normal = (text) =>
  text
    .normalize("NFKC")
    .replace(/[\s\p{M}\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu, "")
    .replace(/[\u0622\u0623\u0625\u0627\u0644\u0671]/g, "");

// The same letters in any order: pdftotext gives the lines of its layout
// in the order they stand on the page, right-to-left words backwards.
const letters = (text) => [...normal(text)].sort().join("");

// Each page's text in reading order, and its lines, top to bottom as
// pdftotext found them, with yMin and yMax.
const reading = execFileSync("pdftotext", [pdf, "-"], { maxBuffer: 256 << 20 }).toString("utf8").split("\f");
const layout = execFileSync("pdftotext", ["-bbox-layout", pdf, "-"], { maxBuffer: 256 << 20 }).toString("utf8");
const pages = layout.split("<page ").slice(1).map((page) => {
  const lines = [];
  for (const match of page.matchAll(/<line xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([\s\S]*?)<\/line>/g)) {
    const words = [...match[3].matchAll(/<word[^>]*>([\s\S]*?)<\/word>/g)].map((w) => unescape(w[1]));
    lines.push({ yMin: Number(match[1]), yMax: Number(match[2]), text: clean(words.join(" ")) });
  }
  return lines;
});

const findings = [];
const children = measured.children;
if (pages.length !== front + children.length)
  findings.push(`pages: expected ${front} before the children and one per child (${front + children.length}), got ${pages.length}`);
children.forEach((name, i) => {
  const page = reading[front + i];
  const first = page ? clean(page.split("\n").find((line) => clean(line) !== "") || "") : "(no page)";
  if (normal(first) !== normal(name)) findings.push(`page ${front + i + 1}: expected ${name}'s page, it starts with '${first}'`);
});

const headings = new Set(measured.headings.map(letters));
pages.forEach((lines, p) => {
  for (const line of lines) {
    if (!headings.has(letters(line.text))) continue;
    if (!lines.some((other) => other.yMin > line.yMax - 0.5))
      findings.push(`page ${p + 1}: the heading '${line.text}' is its last line`);
  }
});

const pageTexts = reading.map(normal);
for (const legend of measured.legends) {
  const at = pageTexts.findIndex((text) => text.includes(normal(legend.heading)));
  if (at < 0) findings.push(`the legend '${legend.heading}' is not printed`);
  else if (!pageTexts[at].includes(normal(legend.last)))
    findings.push(`the legend '${legend.heading}' is split: its last entry is not on page ${at + 1}`);
}

for (const finding of findings) console.log(`FAIL: ${pdf}: ${finding}`);
console.log(`${pdf}: pages: ${pages.length} (front ${front}, children ${children.length}), legends ${measured.legends.length}`);
process.exit(findings.length > 0 ? 1 : 0);
