// Opens the page at the address given (with ?bench=ANSWERS) in headless
// Chromium, the CPU slowed down RATE times (1: the machine's own speed), and
// prints the figures the page measured of itself.
//
//   node bench.js URL [RATE]
"use strict";
const { Browser } = require("./cdp.js");

(async () => {
  const browser = Browser.launch();
  try {
    const page = await browser.newPage();
    const rate = Number(process.argv[3] || 1);
    if (rate > 1) await page.send("Emulation.setCPUThrottlingRate", { rate });
    await page.goto(process.argv[2]);
    await page.until("document.getElementById('trace').dataset.done === '1'", 600000);
    process.stdout.write(await page.eval("document.getElementById('trace').textContent"));
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
