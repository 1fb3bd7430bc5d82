// SPDX-License-Identifier: GPL-3.0-or-later
// Measures a Lernstand page in the browser (an expression for page_audit.mjs,
// evaluated in the page; never part of the page itself):
//   overflow  every text of an SVG chart that reaches out of its chart's
//             viewBox, with how far (in the chart's own units);
//   overlaps  two texts of one chart drawn over each other;
//   headings  the texts of h1, h2 and h3, for the print check;
//   legends   each legend's heading and the text of its last entry;
//   children  the names of the children's sections, in order;
//   legendColumns  at the window's width: per legend, the narrowest share of
//             the legend's width that an entry's text gets.
(() => {
  const clean = (text) => text.replace(/\s+/g, " ").trim();
  const overflow = [];
  const overlaps = [];
  for (const svg of document.querySelectorAll("svg.chart")) {
    const box = svg.viewBox.baseVal;
    const section = svg.closest("section");
    const where = `${section ? section.getAttribute("data-name") || section.id : ""} ${svg.getAttribute("aria-label")}`;
    const texts = [...svg.querySelectorAll("text")].filter((t) => clean(t.textContent) !== "");
    const boxes = texts.map((t) => t.getBBox());
    texts.forEach((text, i) => {
      const b = boxes[i];
      const out = Math.max(box.x - b.x, b.x + b.width - (box.x + box.width), box.y - b.y,
        b.y + b.height - (box.y + box.height));
      if (out > 0.5) overflow.push({ chart: where, text: clean(text.textContent), by: Math.round(out * 10) / 10 });
      for (let j = 0; j < i; ++j) {
        const o = boxes[j];
        const across = Math.min(b.x + b.width, o.x + o.width) - Math.max(b.x, o.x);
        const down = Math.min(b.y + b.height, o.y + o.height) - Math.max(b.y, o.y);
        if (across > 1 && down > 1)
          overlaps.push({ chart: where, texts: [clean(texts[j].textContent), clean(text.textContent)] });
      }
    });
  }
  const legends = [...document.querySelectorAll(".legend-part")].map((part) => {
    const entries = part.querySelectorAll(".legend > span:not(.swatch)");
    return {
      heading: clean(part.querySelector("h3").textContent),
      last: clean(entries[entries.length - 1].textContent),
    };
  });
  const legendColumns = [...document.querySelectorAll(".legend")].map((legend) => {
    const width = legend.getBoundingClientRect().width;
    const shares = [...legend.querySelectorAll(":scope > span:not(.swatch)")].map(
      (span) => span.getBoundingClientRect().width / width);
    return Math.round(Math.min(...shares) * 100) / 100;
  });
  return {
    overflow,
    overlaps,
    headings: [...document.querySelectorAll("h1, h2, h3")].map((h) => clean(h.textContent)),
    legends,
    children: [...document.querySelectorAll("section.child")].map((s) => s.getAttribute("data-name")),
    legendColumns,
  };
})()
