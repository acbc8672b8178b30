// Every endpoint kind the virtual mouse knows. Each kind registers itself in its own file;
// importing it here puts it in both doors (unit tests and the in-page bundle).
import './update-channel';
