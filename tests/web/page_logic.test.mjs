// The page's own rules, without a browser: which alias lists the device
// takes, the sentence told for each answer, and the certificate times.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';

// The page's scripts are browser modules in a folder without a package.json;
// Node 18 would load them as CommonJS, so they are imported as module text.
// These modules import nothing themselves.
async function pageModule(name) {
  const source = await readFile(new URL(`../../web/js/${name}`, import.meta.url));
  return import(`data:text/javascript;base64,${source.toString('base64')}`);
}

const { aliasProblem, joinAliases } = await pageModule('aliases.js');
const { describeError } = await pageModule('messages.js');
const { daysLeft, formatCertificateTime, parseCertificateTime, validityState } =
  await pageModule('cert_time.js');
const { acmeFormValues, acmeSettingsParams, acmeStatusLines, domainsProblem } =
  await pageModule('acme.js');

const NOW = new Date('2030-01-01T12:00:00Z');
const date = (text) => (text === null ? null : new Date(text));
const moduleError = (code) => ({ kind: 'module', code });

// What each kind of case asks of the page.
const ASK = {
  aliases: (text) => aliasProblem(text) || joinAliases(text),
  refused: (text) => /^“(.*)” is not a host name/.exec(aliasProblem(text))?.[1],
  sentence: ([error, context]) => describeError(error, context),
  time: (text) => parseCertificateTime(text)?.toISOString() ?? null,
  shown: (text) => formatCertificateTime(parseCertificateTime(text)),
  validity: ([from, until]) =>
    [until && daysLeft(date(until), NOW), validityState(date(from), date(until), NOW)],
  acmeParams: (fields) => acmeSettingsParams(fields.reduce(
    (values, [name, value]) => { values.append(name, value); return values; }, new FormData())),
  acmeForm: acmeFormValues,
  acmeDirectory: (url) =>
    ['directory', 'custom_directory'].map((name) => acmeFormValues({ directory: url })[name]),
  acmeStatus: acmeStatusLines,
  domains: domainsProblem,
};
const STAGING = 'https://acme-staging-v02.api.letsencrypt.org/directory';
const ACME_SETTINGS = { domains: ['*.example.com'], email: 'a@example.com', directory: STAGING,
  challenge: 'dns-01', dns_provider: 'httpreq', dns_credentials: ['HTTPREQ_ENDPOINT'],
  key_type: 'ec384', renew_days: 60 };

const CASES = [  // kind, input, what the page answers (a RegExp: a text it matches)
  ['aliases', 'nas.example.com\n\n*.example.com\r\n', 'nas.example.com;*.example.com'],
  ['aliases', ' a.example , b.example;c  d_e c', 'a.example;b.example;c;d_e'],
  ['aliases', 'a'.repeat(300), 'a'.repeat(300)],
  ['aliases', '192.168.1.10 fd00::1 :: 1:: ::ffff:192.0.2.1 1:2:3:4:5:6:7:8 1:2:3:4:5:6:7::',
    '192.168.1.10;fd00::1;::;1::;::ffff:192.0.2.1;1:2:3:4:5:6:7:8;1:2:3:4:5:6:7::'],
  ['aliases', 'good.example 1:2', '“1:2” is not a host name or IP address. A host name holds ' +
    'only letters, digits, “.”, “-”, “_” and “*”. Type one name a line.'],
  ...[':::', '1::2::3', ':1::', '1:2:3:4:5:6:7:8:9', '1::2:3:4:5:6:7:8', '12345::', 'a:b:c:zz',
    '::1.2.3.256', '::01.2.3.4', '1:2:3:4:5:6:7:1.2.3.4', 'fe80::1%eth0', '[::1]', 'bad/name',
    "it's", 'quote"d', 'näs.example'].map((name) => ['refused', `ok ${name}`, name]),

  ['sentence', [moduleError(5514), 'import'],
    'The private key does not belong to the certificate, or it is smaller than the device’s ' +
      'HTTPS can use (RSA keys need 2048 bits, EC keys 256). Nothing was changed. (error 5514)'],
  ['sentence', [moduleError(5518), 'import'], /^DSA keys are not accepted\. Use an RSA or EC key\./],
  ['sentence', [moduleError(5511), 'import'], /“-----BEGIN EC PRIVATE KEY-----”\. \(error 5511\)$/],
  ['sentence', [moduleError(5503), 'import'], /^Choose a certificate file and a private key file\./],
  ['sentence', [moduleError(5503), 'csr-renew'], /^A value is missing .*\(error 5503\)$/],
  ['sentence', [moduleError(5599), 'list'], /^The device reported an error this page does not/],
  ['sentence', [{ kind: 'host', code: 500 }, 'download-installed'], /^There was nothing to/],
  ['sentence', [{ kind: 'host', code: 413 }, 'import'], /^The files are too large.*\(error 413\)$/],
  ['sentence', [{ kind: 'network' }, 'list'], /^The device did not answer\./],

  ['time', 'Dec  6 12:23:45 2035 GMT', '2035-12-06T12:23:45.000Z'],
  ['time', 'Feb 29 23:59:59 2028 GMT', '2028-02-29T23:59:59.000Z'],
  ...['', 'Foo  6 12:23:45 2035 GMT', 'Feb 30 12:00:00 2027 GMT', 'Dec  6 24:00:00 2035 GMT',
    '2035-12-06T12:23:45Z'].map((text) => ['time', text, null]),
  ['shown', 'Dec  6 09:03:45 2035 GMT', '2035-12-06 09:03\u00a0UTC'],

  ['validity', ['2029-01-01T00:00:00Z', '2030-01-01T11:59:59Z'], [-1, 'expired']],
  ['validity', ['2029-01-01T00:00:00Z', '2030-01-01T12:00:00Z'], [0, 'expired']],
  ['validity', ['2029-01-01T00:00:00Z', '2030-01-01T18:00:00Z'], [0, 'expiring']],
  ['validity', ['2029-01-01T00:00:00Z', '2030-01-31T12:00:01Z'], [30, 'expiring']],
  ['validity', ['2029-01-01T00:00:00Z', '2030-02-01T12:00:00Z'], [31, 'valid']],
  ['validity', ['2030-02-01T00:00:00Z', '2031-01-01T00:00:00Z'], [364, 'not-yet-valid']],
  ['validity', [null, null], [null, 'unknown']],

  ['acmeParams', [['domains', ' nas.example.com\n\nnas.example.com, b.example '],
    ['email', 'admin@example.com'], ['agree_tos', 'yes'], ['key_type', 'ec256'], ['renew_days', '30'],
    ['directory', 'custom'], ['custom_directory', 'https://ca.lan/d'], ['challenge', 'dns-01'],
    ['dns_provider', 'httpreq'], ['credential_name', ' HTTPREQ_ENDPOINT '],
    ['credential_value', 'http://127.0.0.1:9/'], ['credential_name', ''], ['credential_value', 'lost']],
  { domains: '["nas.example.com","b.example"]', email: 'admin@example.com', agree_tos: 'yes',
    directory: 'https://ca.lan/d', challenge: 'dns-01', key_type: 'ec256', renew_days: '30',
    dns_provider: 'httpreq', dns_credentials: '{"HTTPREQ_ENDPOINT":"http://127.0.0.1:9/"}' }],
  ['acmeDirectory', 'https://ca.lan/d', ['custom', 'https://ca.lan/d']],
  ['acmeForm', ACME_SETTINGS, { domains: '*.example.com', email: 'a@example.com',
    directory: 'staging', custom_directory: '', challenge: 'dns-01', dns_provider: 'httpreq',
    key_type: 'ec384', renew_days: '60', credentials: ['HTTPREQ_ENDPOINT'] }],
  ['acmeStatus', { settings: ACME_SETTINGS, status: { time: '2030-01-01T12:00:59Z', result: 'failed',
    error: 'urn:ietf:params:acme:error:connection' }, certificate: null, next_renewal: null }, {
    setup: `For *.example.com, from ${STAGING}.`, attempt: '2030-01-01 12:00\u00a0UTC',
    result: 'It failed; the device tries again at its next check, twice a day.',
    error: 'urn:ietf:params:acme:error:connection', expiry: '',
    issuer: 'The installed certificate did not come from an ACME authority.',
    renewal: 'None: no certificate of the authority is in service.' }],
  ['domains', 'nas.example.com\n*.example.com\nxn--bcher-kva.example', ''],
  ...['nas_1.example', 'a..b', '*example.com', 'a.*.example', 'näs.example'].map((name) =>
    ['domains', `ok.example ${name}`, new RegExp(`^“${name.replace(/[.*]/g, '\\$&')}” is not a domain`)]),
  ['sentence', [moduleError(5522), 'acme-issue'], /^Getting certificates from an ACME authority is not set up/],
  ['sentence', [moduleError(5503), 'acme-set'], /^A value was not accepted\. .*Nothing was saved\. \(error 5503\)$/],
];

test('takes alias lists as the device does, tells each answer in words and reads times', () => {
  for (const [kind, input, expected] of CASES) {
    const actual = ASK[kind](input);
    const label = `${kind} ${JSON.stringify(input)} gave ${JSON.stringify(actual)}`;
    assert[expected instanceof RegExp ? 'match' : 'deepEqual'](actual, expected, label);
  }
});
