--
-- Dossiva database, version 7: the mail-server password is kept for every length the
-- settings accept.
--

-- The column holds the password enciphered and in Base64. The cipher gives as many
-- bytes as the password's UTF-8 form has: at most 400 for 100 characters of four bytes
-- each, which Base64 writes in 4 * ceil(400 / 3) = 536 characters. The stored values
-- stay as they are.
ALTER TABLE public.system_settings ALTER COLUMN smtp_password TYPE character varying(536);

UPDATE public.maintenance SET database_version = 7;
