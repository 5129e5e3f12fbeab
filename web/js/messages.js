// Sentences for every error the device can answer, so that a person reads
// what went wrong and what to do, with the code kept only as a detail.

// Codes of the certificate methods, in words that hold for every form.
const MODULE_ERRORS = {
  5501: 'The device could not complete the operation.',
  5503: 'A value is missing or was not accepted.',
  5504: 'The certificate file does not exist on the device.',
  5510: 'The certificate file is not a PEM certificate: its first line must be ' +
    '“-----BEGIN CERTIFICATE-----”.',
  5511: 'The key file is not a PEM private key: its first line must be a private key header ' +
    'such as “-----BEGIN PRIVATE KEY-----” or “-----BEGIN EC PRIVATE KEY-----”.',
  5512: 'The intermediate certificate file is not a PEM certificate: its first line must be ' +
    '“-----BEGIN CERTIFICATE-----”.',
  5514: 'The private key does not belong to the certificate. Nothing was changed.',
  5515: 'The device could not copy the files into its certificate store.',
  5516: 'A file does not start with readable text. Upload the PEM (text) form of the file, ' +
    'not the binary (DER) form.',
  5517: 'The intermediate certificate did not issue this certificate. Nothing was changed.',
  5518: 'DSA keys are not accepted. Use an RSA or EC key.',
  5519: 'The file is not a certificate signing request: its first line must be ' +
    '“-----BEGIN CERTIFICATE REQUEST-----”.',
  5520: 'The password does not open the file or its key. Nothing was changed.',
  5521: 'The file holds no private key, or no certificate that belongs to its key. ' +
    'Nothing was changed.',
  5522: 'Getting certificates from an ACME authority is not set up yet: fill in and save ' +
    'the form “Get a certificate from an ACME authority” first.',
  5523: 'The ACME authority did not issue the certificate. The installed certificates are ' +
    'unchanged.',
};

// Refusals of the server itself, by HTTP status.
const HOST_ERRORS = {
  400: 'The device refused the request as malformed. Reload the page and try again.',
  404: 'The device does not offer this function. Its software may be older than this page.',
  413: 'The files are too large to upload. Certificates and keys are a few kilobytes.',
  500: 'The device could not finish the request.',
};

const KEY_REFUSED = 'The private key does not belong to the certificate, or it is smaller than ' +
  'the device’s HTTPS can use (RSA keys need 2048 bits, EC keys 256). Nothing was changed.';

// Where the general sentence is too vague, the form that sent the request says more.
const CONTEXT_ERRORS = {
  list: {
    5501: 'The device could not read its installed certificates.',
  },
  'crt-create': {
    5501: 'The device could not make the certificate authority and server certificate. ' +
      'Check that both countries are two letters, the names use allowed characters, and the ' +
      'common name is a host name or IP address or other names of the device are given.',
    5503: 'The certificate authority’s details were not accepted. Its country must be two letters.',
  },
  'csr-create': {
    5501: 'The device could not make the key and request. ' +
      'Check that the country is two letters and the key is one of those offered.',
  },
  'csr-renew': {
    5501: 'No request could be made from the installed certificate. A server certificate must ' +
      'be installed, and its subject must name a two-letter country.',
  },
  import: {
    5501: 'The device could not read the uploaded files.',
    5514: KEY_REFUSED,
    5503: 'Choose a certificate file and a private key file.',
  },
  'import-bundle': {
    5514: KEY_REFUSED,
    5517: 'A certificate of the file is not part of its certificate’s chain. ' +
      'Nothing was changed.',
    5503: 'Choose a bundle file.',
  },
  'acme-set': {
    5503: 'A value was not accepted. Check the domain names (a wildcard “*.” needs the DNS ' +
      'challenge), the e-mail address, that the directory is an https address, and the DNS ' +
      'provider’s name and credentials. Nothing was saved.',
  },
  'export-bundle': {
    5503: 'A PKCS#12 file needs a password of at least 8 characters.',
    5504: 'No server certificate with its key is installed.',
  },
  'csr-sign': {
    5501: 'The request could not be signed. The device needs a local certificate authority ' +
      '(create one first), the file must be a valid signing request, and the certificate must ' +
      'name a host: give the machine’s names when the request names none.',
    5503: 'Choose a signing request and a validity of at least one day.',
  },
  'download-pending': {
    500: 'There was nothing to download: the request and key were already handed out.',
  },
  'download-signed': {
    500: 'There was nothing to download: the signed certificate was already handed out.',
  },
  'download-installed': {
    500: 'There was nothing to download: no certificate is installed.',
  },
};

// Returns the sentence for `error` (an ApiError, or anything else thrown)
// raised by the form or step named `context`.
export function describeError(error, context) {
  if (error?.kind === 'network') {
    return 'The device did not answer. Check that it is reachable and try again.';
  }
  if (error?.kind === 'answer') {
    return 'The device sent an answer this page cannot read. Reload the page and try again.';
  }
  if (error?.kind === 'module' || error?.kind === 'host') {
    const table = error.kind === 'module' ? MODULE_ERRORS : HOST_ERRORS;
    const sentence = CONTEXT_ERRORS[context]?.[error.code] ?? table[error.code] ??
      'The device reported an error this page does not know.';
    // An ACME authority's own words about a failed order.
    const reason = typeof error.data?.error === 'string' && error.data.error !== ''
      ? ` Reason given: “${error.data.error}”.` : '';
    return `${sentence}${reason} (error ${error.code})`;
  }
  return 'Something went wrong in this page. Reload it and try again.';
}

