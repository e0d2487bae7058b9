--
-- Dossiva database, version 7: the mail-server password is kept for every length the
-- settings accept, and nothing attached to a deleted incident stays live.
--

-- The column holds the password enciphered and in Base64. The cipher gives as many
-- bytes as the password's UTF-8 form has: at most 400 for 100 characters of four bytes
-- each, which Base64 writes in 4 * ceil(400 / 3) = 536 characters. The stored values
-- stay as they are.
ALTER TABLE public.system_settings ALTER COLUMN smtp_password TYPE character varying(536);

-- Attachments and cameras that an earlier version let be recorded on an incident already
-- deleted (or while it was being deleted) go as the rest of that incident went: marked
-- deleted by the incident's deletion, their files left to the workers that remove them.
-- The permission triggers ask whether the deleting user may edit the incident's type
-- today; the deletion was allowed when it was made, so they stand aside for these rows.
-- The cameras' own deletion trigger still clears the video columns and marks the files.
ALTER TABLE public.incident_attachments DISABLE TRIGGER validate_incident_attachment_permission_trigger;
UPDATE public.incident_attachments a
   SET date_deleted = i.delete_date,
       user_deleted_id = COALESCE(i.delete_user_id, public.admin_id()),
       delete_reason = COALESCE(i.delete_reason, ''),
       to_delete_file = true
  FROM public.incidents i
 WHERE i.id = a.incident_id AND i.delete_date IS NOT NULL AND a.date_deleted IS NULL;
ALTER TABLE public.incident_attachments ENABLE TRIGGER validate_incident_attachment_permission_trigger;

ALTER TABLE public.incident_cameras DISABLE TRIGGER validate_incident_camera_permission_trigger;
UPDATE public.incident_cameras c
   SET delete_datetime = i.delete_date,
       delete_user_id = COALESCE(i.delete_user_id, public.admin_id()),
       delete_reason = COALESCE(i.delete_reason, '')
  FROM public.incidents i
 WHERE i.id = c.incident_id AND i.delete_date IS NOT NULL AND c.delete_datetime IS NULL;
ALTER TABLE public.incident_cameras ENABLE TRIGGER validate_incident_camera_permission_trigger;

UPDATE public.maintenance SET database_version = 7;
