//! The grammar of a `Host` field value: `uri-host [ ":" port ]`.

use std::net::Ipv6Addr;

/// Whether `value` is a valid `Host` value: a registered name or an IPv4 address
/// (whose bytes the name's grammar takes in), or an IPv6 or future address in
/// brackets, then an optional `:` and a port of digits. An empty value is valid: it
/// stands for a request target without an authority.
pub fn is_valid_host(value: &[u8]) -> bool {
    let (host_is_valid, rest) = match value.strip_prefix(b"[") {
        Some(literal) => match literal.iter().position(|&byte| byte == b']') {
            Some(close) => (is_ip_literal(&literal[..close]), &literal[close + 1..]),
            None => return false,
        },
        None => {
            let end = value
                .iter()
                .position(|&byte| byte == b':')
                .unwrap_or(value.len());
            (is_reg_name(&value[..end]), &value[end..])
        }
    };
    host_is_valid
        && match rest {
            [] => true,
            [b':', port @ ..] => port.iter().all(u8::is_ascii_digit),
            _ => false,
        }
}

/// `*( unreserved / pct-encoded / sub-delims )`.
fn is_reg_name(name: &[u8]) -> bool {
    let mut at = 0;
    while at < name.len() {
        if name[at] == b'%' {
            let escape = name.get(at + 1..at + 3);
            if !escape.is_some_and(|hex| hex.iter().all(u8::is_ascii_hexdigit)) {
                return false;
            }
            at += 3;
        } else if is_unreserved_or_sub_delim(name[at]) {
            at += 1;
        } else {
            return false;
        }
    }
    true
}

/// Between the brackets: an IPv6 address, or `v` 1*HEXDIG `.` 1*( unreserved /
/// sub-delims / `:` ).
fn is_ip_literal(inner: &[u8]) -> bool {
    if let Some(future) = inner.strip_prefix(b"v").or(inner.strip_prefix(b"V")) {
        let dot = future.iter().position(|&byte| byte == b'.');
        return dot.is_some_and(|dot| {
            let (version, address) = (&future[..dot], &future[dot + 1..]);
            !version.is_empty()
                && version.iter().all(u8::is_ascii_hexdigit)
                && !address.is_empty()
                && address
                    .iter()
                    .all(|&byte| byte == b':' || is_unreserved_or_sub_delim(byte))
        });
    }
    std::str::from_utf8(inner).is_ok_and(|text| text.parse::<Ipv6Addr>().is_ok())
}

fn is_unreserved_or_sub_delim(byte: u8) -> bool {
    byte.is_ascii_alphanumeric() || b"-._~!$&'()*+,;=".contains(&byte)
}

#[cfg(test)]
mod tests {
    use super::is_valid_host;

    #[test]
    fn host_values_by_their_grammar() {
        let cases: &[(&[u8], bool)] = &[
            (b"", true),
            (b"localhost", true),
            (b"example.com:8080", true),
            (b"example.com:", true),
            (b"127.0.0.1:80", true),
            (b"a%2Db", true),
            (b"[::1]", true),
            (b"[::1]:8080", true),
            (b"[::ffff:192.0.2.1]", true),
            (b"[v1.fe80::a+en1]", true),
            (b"t:abc", false),
            (b"t:80:80", false),
            (b"[::1", false),
            (b"[::1]x", false),
            (b"[::1]:a", false),
            (b"[]", false),
            (b"[127.0.0.1]", false),
            (b"[::1%25eth0]", false),
            (b"[v.x]", false),
            (b"[v1.]", false),
            (b"a/b", false),
            (b"a b", false),
            (b"a%2", false),
            (b"a%zz", false),
            (b"\xff", false),
        ];
        for &(value, valid) in cases {
            assert_eq!(
                is_valid_host(value),
                valid,
                "{:?}",
                value.escape_ascii().to_string()
            );
        }
    }
}
