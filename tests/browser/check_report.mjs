// Loads each report page in Debian's Chromium with every request blocked and
// writes back what the page holds, for the C++ test to compare with the
// banks: each row's language and number, its player's audio decoded by the
// page's own audio decoding, its waveform's points; each cell of its
// language matrix; the requests the page tried, the times to its first
// paint and to the end of its load, and a screenshot of its top.
//
//   node check_report.mjs CHROMIUM PROFILE_FOLDER IN.json OUT.json
//
// IN.json: [{"html": FILE, "screenshot": FILE.png}, ...]; one browser for all.
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [chromium, profile, input, output] = process.argv.slice(2);
const reports = JSON.parse(readFileSync(input, 'utf8'));

// A closed network: nothing of the browser's own reaches out either.
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');

const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
const results = [];
try {
  for (const report of reports) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 900 });
    const url = pathToFileURL(report.html).href;
    const blocked = [];
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      // The page itself and what it holds in data: URIs are let through;
      // anything else would leave it.
      if (request.url() === url || request.url().startsWith('data:')) {
        request.continue();
      } else {
        blocked.push(request.url().slice(0, 200));
        request.abort();
      }
    });
    await page.goto(url, { waitUntil: 'load', timeout: 120000 });
    // Until the first paint has been timed (a figure only: none after 10 s
    // leaves it unknown).
    await page.evaluate(() => new Promise((done) => {
      new PerformanceObserver(done).observe({ type: 'paint', buffered: true });
      setTimeout(done, 10000);
    }));
    const found = await page.evaluate(async () => {
      const paints = performance.getEntriesByType('paint');
      const paint = paints.find((p) => p.name === 'first-contentful-paint') || paints[0];
      const rows = [];
      for (const article of document.querySelectorAll('article.row')) {
        const row = {
          language: article.dataset.language,
          number: Number(article.dataset.number),
          state: article.dataset.state,
          flags: article.dataset.flags,
          waveformPoints: null,
          audio: null,
        };
        const polyline = article.querySelector('svg.waveform polyline');
        if (polyline) {
          const text = polyline.getAttribute('points').trim();
          row.waveformPoints = text === '' ? 0 : text.split(/\s+/).length;
        }
        const player = article.querySelector('audio.player');
        if (player) {
          const src = player.getAttribute('src');
          const base64 = src.slice(src.indexOf(',') + 1);
          const binary = atob(base64);
          const bytes = new Uint8Array(binary.length);
          for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
          // The WAV's own rate, so that decoding resamples nothing.
          const rate = new DataView(bytes.buffer).getUint32(24, true);
          const context = new OfflineAudioContext(1, 1, rate);
          try {
            const decoded = await context.decodeAudioData(bytes.buffer);
            const channel = decoded.getChannelData(0);
            let levels = '';
            // Chromium scales 8-bit samples by 128 below the zero level and
            // by 127 above it (255 is 1.0): each byte has its own level, and
            // the byte comes back exactly.
            for (let i = 0; i < channel.length; ++i) {
              const x = channel[i];
              levels += String.fromCharCode(Math.round(x < 0 ? x * 128 + 128 : x * 127 + 128));
            }
            row.audio = { rate: decoded.sampleRate, duration: decoded.duration, channels: decoded.numberOfChannels,
                          samples: btoa(levels) };
          } catch (e) {
            row.audio = { error: String(e) };
          }
        }
        rows.push(row);
      }
      // The matrix: each cell's prompt and state, its colour, whether its
      // number fits in it, and the row it links to.
      const matrix = [];
      for (const section of document.querySelectorAll('#matrix section.language')) {
        for (const cell of section.querySelectorAll('a.cell')) {
          const target = document.getElementById(cell.getAttribute('href').slice(1));
          matrix.push({
            language: section.dataset.language,
            number: Number(cell.dataset.number),
            state: cell.dataset.state,
            text: cell.textContent,
            title: cell.title,
            colour: getComputedStyle(cell).backgroundColor,
            fits: cell.scrollWidth <= cell.clientWidth && cell.scrollHeight <= cell.clientHeight,
            target: target ? { language: target.dataset.language, number: Number(target.dataset.number) } : null,
          });
        }
      }
      const box = document.getElementById('matrix').getBoundingClientRect();
      const navigation = performance.getEntriesByType('navigation')[0];
      return {
        firstPaintMs: paint ? paint.startTime : null, loadMs: navigation ? navigation.loadEventEnd : null,
        rows, matrix, matrixHeight: box.height, pageHeight: document.documentElement.scrollHeight,
      };
    });
    await page.screenshot({ path: report.screenshot });
    results.push({ html: report.html, blocked, ...found });
    await page.close();
  }
} finally {
  await browser.close();
}
writeFileSync(output, JSON.stringify(results));
