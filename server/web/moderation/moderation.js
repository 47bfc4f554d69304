// The moderation page: held messages and open reports, with release, reject, resolve and
// disable. Every text from players is put on the page as text (textContent), never as markup.
'use strict';

const TEXTS = {
  es: {
    title: 'Kolvey · Moderación',
    login_title: 'Iniciar sesión',
    name: 'Nombre de usuario',
    password: 'Contraseña',
    login: 'Entrar',
    logout: 'Cerrar sesión',
    refresh: 'Actualizar',
    signed_in: 'Sesión de',
    held: 'Mensajes retenidos',
    reports: 'Denuncias abiertas',
    no_held: 'No hay mensajes retenidos.',
    no_reports: 'No hay denuncias abiertas.',
    from: 'De',
    to: 'Para',
    reporter: 'Denunciante',
    target: 'Denunciado',
    reason: 'Motivo',
    no_reason: '(sin motivo)',
    copied: 'Mensajes copiados',
    no_copied: 'Sin mensajes.',
    was_held: 'retenido',
    release: 'Entregar',
    reject: 'Rechazar',
    resolution: 'Resolución',
    resolve: 'Resolver',
    disable: 'Desactivar cuenta',
    disabled: 'cuenta desactivada',
    rejected_before: (n) => (n === 1 ? '1 mensaje rechazado antes' : `${n} mensajes rechazados antes`),
    room: (chapter, youth, number) =>
      `Capítulo ${chapter} · ${youth ? 'jóvenes' : 'adultos'} · sala ${number}`,
    no_room: 'Fuera de las salas',
    released: 'Mensaje entregado.',
    rejected: 'Mensaje rechazado.',
    resolved: 'Denuncia resuelta.',
    disabled_done: 'Cuenta desactivada.',
    bad_login: 'Nombre o contraseña incorrectos.',
    forbidden: 'Esta cuenta no tiene permiso de moderación.',
    need_resolution: 'Escribe una resolución.',
    failed: 'No se pudo completar. Inténtalo de nuevo.',
  },
  tr: {
    title: 'Kolvey · Moderasyon',
    login_title: 'Giriş yap',
    name: 'Kullanıcı adı',
    password: 'Şifre',
    login: 'Giriş',
    logout: 'Çıkış yap',
    refresh: 'Yenile',
    signed_in: 'Oturum:',
    held: 'Bekletilen mesajlar',
    reports: 'Açık şikâyetler',
    no_held: 'Bekletilen mesaj yok.',
    no_reports: 'Açık şikâyet yok.',
    from: 'Kimden',
    to: 'Kime',
    reporter: 'Şikâyet eden',
    target: 'Şikâyet edilen',
    reason: 'Neden',
    no_reason: '(neden yok)',
    copied: 'Kopyalanan mesajlar',
    no_copied: 'Mesaj yok.',
    was_held: 'bekletildi',
    release: 'İlet',
    reject: 'Reddet',
    resolution: 'Karar',
    resolve: 'Sonuçlandır',
    disable: 'Hesabı kapat',
    disabled: 'hesap kapalı',
    rejected_before: (n) => `daha önce ${n} mesajı reddedildi`,
    room: (chapter, youth, number) =>
      `Bölüm ${chapter} · ${youth ? 'gençler' : 'yetişkinler'} · oda ${number}`,
    no_room: 'Odaların dışında',
    released: 'Mesaj iletildi.',
    rejected: 'Mesaj reddedildi.',
    resolved: 'Şikâyet sonuçlandı.',
    disabled_done: 'Hesap kapatıldı.',
    bad_login: 'Kullanıcı adı veya şifre yanlış.',
    forbidden: 'Bu hesabın moderasyon yetkisi yok.',
    need_resolution: 'Bir karar yaz.',
    failed: 'İşlem yapılamadı. Yeniden dene.',
  },
};

const GAME = '/kolvey/api/index.php';
const ACCOUNT = '/api/index.php';
let language = localStorage.getItem('kolvey_moderation_language') ||
  (navigator.language.startsWith('tr') ? 'tr' : 'es');
if (!Object.hasOwn(TEXTS, language)) language = 'es';
let queue = null;      // the last answer of moderation_queue
let status_key = '';   // the key of the status line's text, so it follows a language switch

function t(key) {
  return TEXTS[language][key];
}

function element(tag, options = {}, children = []) {
  const node = document.createElement(tag);
  if (options.className) node.className = options.className;
  if (options.text !== undefined) node.textContent = String(options.text);
  for (const child of children) node.append(child);
  return node;
}

function set_status(key, error = false) {
  status_key = key;
  const line = document.getElementById('status');
  line.textContent = key ? t(key) : '';
  line.classList.toggle('error', error);
}

async function call(url, body) {
  const options = { credentials: 'same-origin', headers: {} };
  if (body !== undefined) {
    options.method = 'POST';
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  try {
    const response = await fetch(url, options);
    return await response.json();
  } catch (e) {
    return { ok: false, error: 'unavailable' };
  }
}

function game(action, body) {
  return call(`${GAME}?action=${action}&pair=es-tr`, body);
}

function time_text(seconds) {
  return new Date(seconds * 1000).toLocaleString(language === 'tr' ? 'tr-TR' : 'es-ES');
}

function room_text(room) {
  const parts = String(room || '').split(':');
  if (parts.length !== 3) return t('no_room');
  return t('room')(parts[0], parts[1] === 'youth', parts[2]);
}

function person_text(p) {
  return `${p.username || '?'} (#${p.id})`;
}

function action_button(label, className, run) {
  const button = element('button', { className, text: label });
  button.type = 'button';
  button.addEventListener('click', async () => {
    button.disabled = true;
    await run();
    button.disabled = false;
  });
  return button;
}

async function change(action, body, done_key) {
  const answer = await game(action, body);
  if (answer.error === 'login_required') return show_login();
  await load();
  set_status(answer.ok ? done_key : 'failed', !answer.ok);
}

function held_card(m) {
  const sender = element('span', { text: `${t('from')}: ${person_text(m.sender)}` });
  if (m.sender.rejected > 0) {
    sender.append(element('span', { className: 'tag', text: t('rejected_before')(m.sender.rejected) }));
  }
  const meta = element('div', { className: 'meta' }, [
    sender,
    element('span', { text: `${t('to')}: ${person_text(m.recipient)}` }),
    element('span', { text: room_text(m.room) }),
    element('span', { className: 'time', text: time_text(m.created_at) }),
  ]);
  const actions = element('div', { className: 'actions' }, [
    action_button(t('release'), 'primary', () => change('moderation_release', { id: m.id }, 'released')),
    action_button(t('reject'), 'danger', () => change('moderation_reject', { id: m.id }, 'rejected')),
    action_button(t('disable'), 'danger quiet-danger',
      () => change('moderation_disable', { target: m.sender.id }, 'disabled_done')),
  ]);
  const card = element('article', { className: 'card' }, [
    meta, element('p', { className: 'message', text: m.text }), actions,
  ]);
  card.dataset.held = String(m.id);
  return card;
}

function report_card(r) {
  const target = element('span', { text: `${t('target')}: ${person_text(r.target)}` });
  if (r.target.disabled) target.append(element('span', { className: 'tag', text: t('disabled') }));
  const meta = element('div', { className: 'meta' }, [
    element('span', { text: `${t('reporter')}: ${person_text(r.reporter)}` }),
    target,
    element('span', { className: 'time', text: time_text(r.created_at) }),
  ]);
  const reason = element('p', { className: 'reason' }, [
    element('strong', { text: `${t('reason')}: ` }),
    document.createTextNode(r.reason || t('no_reason')),
  ]);
  const names = { [r.reporter.id]: r.reporter.username, [r.target.id]: r.target.username };
  const copied = element('ol', { className: 'copied' });
  for (const m of r.messages) {
    const line = element('li', {}, [
      element('span', { className: 'sender', text: names[m.sender] || `#${m.sender}` }),
      element('span', { text: m.text }),
    ]);
    if (m.held) line.append(element('span', { className: 'tag', text: t('was_held') }));
    copied.append(line);
  }
  if (r.messages.length === 0) copied.append(element('li', { className: 'empty', text: t('no_copied') }));
  const resolution = element('input', { className: 'resolution' });
  resolution.placeholder = t('resolution');
  resolution.maxLength = 500;
  const actions = element('div', { className: 'actions' }, [
    resolution,
    action_button(t('resolve'), 'primary', () => {
      const text = resolution.value.trim();
      if (!text) return set_status('need_resolution', true);
      return change('moderation_resolve', { id: r.id, resolution: text }, 'resolved');
    }),
  ]);
  if (!r.target.disabled) {
    actions.append(action_button(t('disable'), 'danger',
      () => change('moderation_disable', { target: r.target.id }, 'disabled_done')));
  }
  const card = element('article', { className: 'card' }, [
    meta, reason, element('h3', { text: t('copied') }), copied, actions,
  ]);
  card.dataset.report = String(r.id);
  return card;
}

function render() {
  document.documentElement.lang = language;
  document.title = t('title');
  for (const [id, key] of [['title', 'title'], ['login-title', 'login_title'], ['name-label', 'name'],
    ['password-label', 'password'], ['login-button', 'login'], ['logout', 'logout'],
    ['refresh', 'refresh'], ['held-title', 'held'], ['reports-title', 'reports']]) {
    document.getElementById(id).textContent = t(key);
  }
  for (const b of document.querySelectorAll('[data-language]')) {
    b.setAttribute('aria-pressed', String(b.dataset.language === language));
  }
  if (status_key) set_status(status_key, document.getElementById('status').classList.contains('error'));
  const who = document.getElementById('who');
  who.textContent = queue ? `${t('signed_in')} ${queue.moderator.username}` : '';
  if (!queue) return;
  const held = document.getElementById('held');
  held.replaceChildren(...queue.held.map(held_card));
  if (queue.held.length === 0) held.append(element('p', { className: 'empty', text: t('no_held') }));
  const reports = document.getElementById('reports');
  reports.replaceChildren(...queue.reports.map(report_card));
  if (queue.reports.length === 0) reports.append(element('p', { className: 'empty', text: t('no_reports') }));
}

function show(signed_in) {
  document.getElementById('login').hidden = signed_in;
  document.getElementById('queue').hidden = !signed_in;
  document.getElementById('logout').hidden = !signed_in;
  document.getElementById('refresh').hidden = !signed_in;
}

function show_login() {
  queue = null;
  show(false);
  render();
}

async function load() {
  const answer = await game('moderation_queue');
  if (!answer.ok) {
    show_login();
    if (answer.error === 'forbidden') set_status('forbidden', true);
    else if (answer.error !== 'login_required') set_status('failed', true);
    return false;
  }
  queue = answer;
  show(true);
  render();
  return true;
}

document.getElementById('login').addEventListener('submit', async (event) => {
  event.preventDefault();
  const answer = await call(`${ACCOUNT}?action=login`, {
    username: document.getElementById('name').value,
    password: document.getElementById('password').value,
  });
  document.getElementById('password').value = '';
  if (!answer.ok) return set_status('bad_login', true);
  set_status('');
  await load();
});

document.getElementById('logout').addEventListener('click', async () => {
  await call(`${ACCOUNT}?action=logout`, {});
  set_status('');
  show_login();
});

document.getElementById('refresh').addEventListener('click', async () => {
  set_status('');
  await load();
});

for (const b of document.querySelectorAll('[data-language]')) {
  b.addEventListener('click', () => {
    language = b.dataset.language;
    localStorage.setItem('kolvey_moderation_language', language);
    render();
  });
}

render();
load();
