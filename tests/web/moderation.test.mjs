// The moderation page in a real browser against the real service binary: a young player's
// phone numbers are held, a moderator signs in on the page, releases one and rejects the other,
// and the recipient's game gets only the released one. Player texts that look like markup stay
// text, and a page of another origin cannot act with the moderator's cookie.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { chromium } from 'playwright-core';

const SERVICE = process.env.KOLVEY_SERVICE_BINARY;
const ADMIN = process.env.KOLVEY_ADMIN_BINARY;
const ARTEFACTS = process.env.KOLVEY_ARTEFACTS;
const BROWSER = process.env.KOLVEY_CHROMIUM;

const dir = mkdtempSync(join(tmpdir(), 'kolvey-web-'));
const database = `sqlite:${join(dir, 'kolvey.db')}`;
let service;
let origin;
let browser;

function free_port() {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function admin(...args) {
  const input = args.at(-1)?.stdin;
  if (input !== undefined) args.pop();
  const run = spawnSync(ADMIN, ['--db', database, ...args], { input: `${input ?? ''}\n` });
  assert.equal(run.status, 0, `kolvey-admin ${args.join(' ')}: ${run.stderr}`);
  return run.stdout.toString();
}

async function start_service() {
  // The origin of the page must be known before the service starts, so a free port is picked
  // first; another program could take it meanwhile, so a few tries are allowed.
  for (let attempt = 0; attempt < 5; ++attempt) {
    const port = await free_port();
    origin = `http://127.0.0.1:${port}`;
    const child = spawn(SERVICE, ['--listen', `127.0.0.1:${port}`, '--db', database,
      '--origin', origin], { stdio: ['ignore', 'pipe', 'inherit'] });
    const line = await new Promise((resolve) => {
      child.stdout.once('data', (data) => resolve(String(data)));
      child.once('exit', () => resolve(''));
    });
    if (line.startsWith('kolvey-service listening')) return child;
    child.kill();
  }
  throw new Error('the service did not start');
}

async function api(action, body, token, account = false) {
  const url = account ? `${origin}/api/index.php?action=${action}`
    : `${origin}/kolvey/api/index.php?action=${action}&pair=es-tr`;
  const response = await fetch(url, {
    method: body === undefined ? 'GET' : 'POST',
    headers: token ? { Authorization: `Bearer ${token}` } : {},
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
}

async function sign_in(name, password) {
  const answer = await api('login', { username: name, password }, undefined, true);
  assert.ok(answer.ok, `sign-in of ${name}`);
  return { token: answer.token, id: answer.user.id };
}

const nonce = () => randomBytes(16).toString('hex');

before(async () => {
  service = await start_service();
  browser = await chromium.launch({ executablePath: BROWSER, headless: true });
});

after(async () => {
  await browser?.close();
  service?.kill();
  rmSync(dir, { recursive: true, force: true });
});

test('a moderator releases one held message and rejects another', async () => {
  // Two young players in a youth room with a text chat; the sender's name looks like markup.
  const sender_name = '<b>Deniz</b>';
  admin('add-user', sender_name, { stdin: 'deniz-pass' });
  admin('add-user', 'Lucía', { stdin: 'lucia-pass' });
  admin('add-user', 'moderadora', { stdin: 'mod-pass-1' });
  admin('set-moderator', 'moderadora', 'on');
  const deniz = await sign_in(sender_name, 'deniz-pass');
  const lucia = await sign_in('Lucía', 'lucia-pass');
  const born = `${new Date().getFullYear() - 13}-03-01`;
  const at = { x: 400, y: 500 };
  for (const p of [deniz, lucia]) {
    assert.ok((await api('profile_save', { birth_date: born }, p.token)).ok);
    assert.ok((await api('room_join', { room: 1, youth: true, chapter: 1 }, p.token)).ok);
    await api('presence', at, p.token);
  }
  assert.ok((await api('social_request', { target: lucia.id, kind: 'text' }, deniz.token)).ok);
  const request = (await api('presence', at, lucia.token)).requests[0];
  assert.ok((await api('social_reply', { id: request.id, accept: true }, lucia.token)).ok);
  const channel = (await api('presence', at, deniz.token)).channels[0].id;
  const say = (text) => api('text_exchange', { channel, text, nonce: nonce() }, deniz.token);
  const released = 'llámame al 612-345 678';
  const rejected = 'mi número: 555 123 4567';
  assert.equal((await say(released)).error, 'review');
  assert.equal((await say(rejected)).error, 'review');
  // A report whose reason tries to run a script on the moderator's page.
  const probe = '<img src=x onerror="window.pwned=1">';
  assert.ok((await api('report', { target: deniz.id, reason: probe }, lucia.token)).ok);
  assert.deepEqual((await api('text_exchange', { channel }, lucia.token)).messages, []);

  const context = await browser.newContext({ viewport: { width: 1100, height: 900 },
    locale: 'es-ES' });
  const page = await context.newPage();
  await page.goto(`${origin}/kolvey/moderation/`);
  await page.locator('#login').waitFor();
  await page.screenshot({ path: join(ARTEFACTS, 'moderation-login-es.png') });
  await page.fill('#name', 'moderadora');
  await page.fill('#password', 'mod-pass-1');
  await page.click('#login-button');
  const cards = page.locator('#held article');
  await cards.first().waitFor();
  assert.equal(await cards.count(), 2);
  const texts = await cards.locator('.message').allTextContents();
  assert.deepEqual(texts, [released, rejected]);
  assert.match(await cards.first().locator('.meta').textContent(), /<b>Deniz<\/b>.*Lucía.*Capítulo 1 · jóvenes · sala 1/);
  assert.equal(await page.locator('#held b').count(), 0);
  const reason = page.locator('#reports .reason');
  assert.ok((await reason.textContent()).includes(probe));
  assert.equal(await page.locator('#reports img').count(), 0);
  // The report's copy of the chat marks the messages that were held.
  assert.deepEqual(await page.locator('#reports .copied li .tag').allTextContents(),
    ['retenido', 'retenido']);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  await page.screenshot({ path: join(ARTEFACTS, 'moderation-es.png'), fullPage: true });

  await page.click('[data-language="tr"]');
  await page.getByText('Bekletilen mesajlar').waitFor();
  assert.equal(await page.getAttribute('html', 'lang'), 'tr');
  await page.screenshot({ path: join(ARTEFACTS, 'moderation-tr.png'), fullPage: true });

  await cards.filter({ hasText: released }).getByRole('button', { name: 'İlet' }).click();
  await page.getByText('Mesaj iletildi.').waitFor();
  await cards.filter({ hasText: rejected }).getByRole('button', { name: 'Reddet' }).click();
  await page.getByText('Mesaj reddedildi.').waitFor();
  await page.getByText('Bekletilen mesaj yok.').waitFor();

  // The recipient's game gets the released message only.
  const messages = (await api('text_exchange', { channel }, lucia.token)).messages;
  assert.deepEqual(messages.map((m) => m.text), [released]);
  assert.equal(messages[0].sender, deniz.id);
  assert.match(admin('users'), /rejected:1/);
  const audit = admin('audit');
  assert.match(audit, /moderadora\trelease_message/);
  assert.match(audit, /moderadora\treject_message/);

  // A page on another port of the same host is the same site, so the browser sends the
  // moderator's cookie with its POST; the service refuses it by its Origin.
  const evil = createServer((_, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<!DOCTYPE html><p>evil</p>');
  });
  await new Promise((resolve) => evil.listen(0, '127.0.0.1', resolve));
  const evil_page = await context.newPage();
  await evil_page.goto(`http://127.0.0.1:${evil.address().port}/`);
  await evil_page.evaluate(async ({ url, target }) => {
    await fetch(url, { method: 'POST', mode: 'no-cors', credentials: 'include',
      body: JSON.stringify({ target }) });
  }, { url: `${origin}/kolvey/api/index.php?action=moderation_disable&pair=es-tr`,
    target: deniz.id });
  evil.close();
  assert.doesNotMatch(admin('users'), /disabled/);

  // Disabling the reported player from the page ends their session, and resolving the report.
  await page.click('[data-language="es"]');
  await page.locator('#reports').getByRole('button', { name: 'Desactivar cuenta' }).click();
  await page.getByText('Cuenta desactivada.').waitFor();
  await page.locator('#reports .tag').getByText('cuenta desactivada').waitFor();
  assert.match(admin('users'), /disabled/);
  assert.equal((await api('me', undefined, deniz.token)).error, 'login_required');
  await page.fill('#reports .resolution', 'Avisado');
  await page.getByRole('button', { name: 'Resolver' }).click();
  await page.getByText('No hay denuncias abiertas.').waitFor();
  await context.close();
});

test('the page refuses a player without the moderator flag', async () => {
  admin('add-user', 'jugador', { stdin: 'player-pass' });
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${origin}/kolvey/moderation/`);
  await page.fill('#name', 'jugador');
  await page.fill('#password', 'player-pass');
  await page.click('#login-button');
  await page.getByText('Esta cuenta no tiene permiso de moderación.').waitFor();
  assert.equal(await page.locator('#queue').isHidden(), true);
  await context.close();
});
